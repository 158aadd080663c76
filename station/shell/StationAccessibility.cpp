#include "StationAccessibility.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QWidget>

namespace {
QAccessibleInterface *stationFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String("MainWindow") && object && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Window);
    return nullptr;
}

// The list's selection on the combo box's current item (none when empty).
void selectCurrent(QComboBox *combo)
{
    QAbstractItemView *view = combo->view();
    QItemSelectionModel *sel = view->selectionModel();
    if (!sel || view->isVisible())
        return; // an open list shows what the student points at
    const QModelIndex current =
        combo->model()->index(combo->currentIndex(), combo->modelColumn(), combo->rootModelIndex());
    if (current.isValid())
        sel->select(current, QItemSelectionModel::ClearAndSelect);
    else
        sel->clearSelection();
}
} // namespace

void InstallStationAccessibility()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(stationFactory);
}

void ChooseComboItemsBySelection(QComboBox *combo)
{
    QAbstractItemView *view = combo->view();
    QItemSelectionModel *sel = view->selectionModel();
    if (!sel)
        return;
    // both connections go with the combo box (the list is its child)
    QObject::connect(
        sel, &QItemSelectionModel::selectionChanged, combo, [combo, view](const QItemSelection &selected) {
            // an open list belongs to the student's mouse and keys: the choice
            // is made there by a click or Enter, as always
            if (view->isVisible() || selected.isEmpty())
                return;
            const QModelIndex chosen = selected.indexes().first();
            if (chosen.parent() != combo->rootModelIndex() || chosen.row() == combo->currentIndex())
                return;
            combo->setCurrentIndex(chosen.row());
        });
    QObject::connect(combo, &QComboBox::currentIndexChanged, combo, [combo] { selectCurrent(combo); });
    selectCurrent(combo);
}
