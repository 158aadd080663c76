#pragma once
// Walks a window's accessibility tree as a screen reader sees it and lists
// what a student driving the station by ear could not use: a control without
// a name, a control that says its designer name ("BitBtn2", "Edit1") or an
// English placeholder instead of what it does, and two controls of one page
// under the same name. Only showing parts are walked, so a page or tab is
// audited by bringing it into view first.

#include <QAccessible>
#include <QHash>
#include <QRegularExpression>
#include <QStringList>
#include <QWidget>

namespace a11y {

// Controls a user acts on or reads a value from.
inline bool IsControl(QAccessible::Role r)
{
    switch (r) {
    case QAccessible::PushButton:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::Slider:
    case QAccessible::ProgressBar:
    case QAccessible::SpinBox:
    case QAccessible::Dial:
    case QAccessible::PageTab:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
        return true;
    default:
        return false;
    }
}

// Parts that need a name although nobody acts on them.
inline bool NeedsName(QAccessible::Role r)
{
    return IsControl(r) || r == QAccessible::Grouping || r == QAccessible::Graphic;
}

inline bool IsDesignerName(const QString &name)
{
    static const QRegularExpression designer(QStringLiteral(
        "^(Label|Edit|BitBtn|Button|SpeedButton|CheckBox|RadioButton|ComboBox|TrackBar|Gauge|Memo|GroupBox|Panel|"
        "Image|Shape|Bevel|TabSheet|PageControl|ProgressBar|ListBox|Timer|Form|ScrollBox|MediaPlayer)\\d*$"));
    // English stand-ins that say neither what is shown nor what it does.
    static const QStringList placeholders = {
        QStringLiteral("Picture"),  QStringLiteral("Illustration"), QStringLiteral("Marker"),
        QStringLiteral("Time"),     QStringLiteral("Countdown"),    QStringLiteral("Question"),
        QStringLiteral("Question line"), QStringLiteral("Photo choice"), QStringLiteral("Microphone")};
    return designer.match(name).hasMatch() || placeholders.contains(name);
}

inline QString Describe(QAccessibleInterface *iface)
{
    const QObject *o = iface->object();
    return QStringLiteral("%1 %2 (%3)")
        .arg(QString::fromLatin1(o ? o->metaObject()->className() : "?"),
             o ? o->objectName() : QString(), iface->text(QAccessible::Name));
}

inline void Walk(QAccessibleInterface *iface, QStringList &problems, QHash<QString, QString> &seen, int depth)
{
    if (!iface || depth > 64)
        return;
    for (int i = 0; i < iface->childCount(); ++i) {
        QAccessibleInterface *c = iface->child(i);
        if (!c || c->state().invisible)
            continue;
        const QAccessible::Role role = c->role();
        const QString name = c->text(QAccessible::Name).trimmed();
        if (NeedsName(role) && name.isEmpty())
            problems << QStringLiteral("no name: ") + Describe(c);
        else if (!name.isEmpty() && IsDesignerName(name))
            problems << QStringLiteral("designer or placeholder name: ") + Describe(c);
        if (IsControl(role) && !name.isEmpty()) {
            const auto it = seen.constFind(name);
            if (it != seen.cend())
                problems << QStringLiteral("same name as %1: %2").arg(*it, Describe(c));
            else
                seen.insert(name, Describe(c));
        }
        Walk(c, problems, seen, depth + 1);
    }
}

// Problems of root's showing parts; empty when a screen reader can use them.
inline QStringList Audit(QWidget *root)
{
    QStringList problems;
    QHash<QString, QString> seen;
    QAccessibleInterface *top = QAccessible::queryAccessibleInterface(root);
    if (!top)
        return {QStringLiteral("no accessibility interface for ") + root->objectName()};
    if (root->isWindow() && top->text(QAccessible::Name).trimmed().isEmpty())
        problems << QStringLiteral("window without a name: ") + Describe(top);
    Walk(top, problems, seen, 0);
    return problems;
}

} // namespace a11y
