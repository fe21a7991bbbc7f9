#pragma once
// Inside the advanced four-zone editor window: small helpers its files share.
#include <QRadioButton>
#include <QString>
#include <QWidget>

namespace orvo::lunet::advunit {

// Runs the body with the display guard set, and clears it after.
template <typename F>
void guarded(bool &guard, F &&body)
{
    guard = true;
    struct Clear {
        bool &g;
        ~Clear() { g = false; }
    } clear{guard};
    body();
}

inline QRadioButton *option(QWidget *parent, const QString &caption, const QString &name)
{
    auto *b = new QRadioButton(caption, parent);
    b->setObjectName(name);
    return b;
}

inline void clearOption(QRadioButton *b)
{
    b->setAutoExclusive(false);
    b->setChecked(false);
    b->setAutoExclusive(true);
}

} // namespace orvo::lunet::advunit
