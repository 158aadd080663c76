#pragma once
// Names of what the installation puts in place and the uninstaller removes.
// Paths are relative to the folders named in each comment.

// Product name as the menu group, the desktop shortcut and the main
// window's caption carry it.
inline constexpr const char *kProductName = "VemloЕГЭ English Персональный";
// Data folder under PrDataDir.
inline constexpr const char *kDataFolderName = "VemloEGEPersonal";
// The uninstaller's file, directly in PrDataDir.
inline constexpr const char *kUninstallerFileName = "Uninstall_VemloEGEPersonal";
// Installed-programs entry (registry stand-in, HKEY_CURRENT_USER).
inline constexpr const char *kUninstallKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\VemloEGEPersonal";
inline constexpr const char *kShellFoldersKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
// Menu group: a folder of the applications folder ("Programs").
inline constexpr const char *kMenuGroupName = kProductName;
// Desktop shortcut in the desktop folder ("Desktop").
inline constexpr const char *kDesktopShortcutName = "VemloЕГЭ English Персональный.desktop";
// Entries of the menu group.
inline constexpr const char *kMenuStationEntry = "vemlo-ege-station.desktop";
inline constexpr const char *kMenuUninstallEntry = "vemlo-ege-uninstall.desktop";
