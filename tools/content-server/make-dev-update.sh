#!/bin/sh
# Makes the development update files: a signing key (kept when it exists),
# the update list offering level 11, a stand-in installer and its signature.
#   make-dev-update.sh DEVSIGN KEYDIR OUTDIR [LEVEL]
# KEYDIR/publisher.key is a development-only secret; never ship or commit it.
set -eu
devsign=${1:?usage: make-dev-update.sh DEVSIGN KEYDIR OUTDIR [LEVEL]}
keydir=${2:?}
out=${3:?}
level=${4:-11}
mkdir -p "$keydir" "$out"
chmod 700 "$keydir"
if [ ! -s "$keydir/publisher.key" ]; then
    "$devsign" keygen "$keydir/publisher.key" "$keydir/publisher.pub"
fi
printf 'VemloEGE update list\r\n%s\r\n' "$level" > "$out/Manager_updateVemloEGEPersonal.lst"
cat > "$out/Manager_updateVemloEGEPersonal.exe" <<'EOS'
#!/bin/sh
# Stand-in installer of the development server.
echo "VemloEGE development installer started" > "${TMPDIR:-/tmp}/vemlo-dev-installer.ran"
EOS
"$devsign" sign "$keydir/publisher.key" "$out/Manager_updateVemloEGEPersonal.exe"
