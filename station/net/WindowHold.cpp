#include "WindowHold.h"

#include <QPointer>
#include <QWidget>

namespace {

const char *const kStateName = "vemloWindowHold";

class HoldState : public QObject {
public:
    explicit HoldState(QObject *parent) : QObject(parent) { setObjectName(QLatin1String(kStateName)); }
    int count = 0;
    QPointer<QWidget> focus;
};

HoldState *stateOf(const QWidget *window, bool create)
{
    if (!window)
        return nullptr;
    auto *s = window->findChild<HoldState *>(QLatin1String(kStateName), Qt::FindDirectChildrenOnly);
    if (!s && create)
        s = new HoldState(const_cast<QWidget *>(window));
    return s;
}

} // namespace

void HoldWindow(QWidget *window)
{
    if (HoldState *s = stateOf(window, true)) {
        ++s->count;
        window->setEnabled(false);
    }
}

bool ReleaseWindow(QWidget *window)
{
    HoldState *s = stateOf(window, false);
    if (!s || s->count <= 0)
        return false;
    if (--s->count > 0)
        return false;
    window->setEnabled(true);
    if (s->focus) {
        s->focus->setFocus(Qt::OtherFocusReason);
        s->focus.clear();
    }
    return true;
}

bool WindowHeld(const QWidget *window)
{
    const HoldState *s = stateOf(window, false);
    return s && s->count > 0;
}

void FocusWhenEnabled(QWidget *window, QWidget *w)
{
    if (!w)
        return;
    if (window && WindowHeld(window)) {
        stateOf(window, true)->focus = w;
        return;
    }
    w->setFocus(Qt::OtherFocusReason);
}
