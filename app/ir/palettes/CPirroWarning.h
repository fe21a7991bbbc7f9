#pragma once
// The gate the Pirro palette asks before it places a command: once the user
// has continued (or switched the warning off) it lets every placement pass.
#include <QPointer>
#include <QWidget>

class CPirroWarning {
public:
    // parent owns the warning dialog while it shows.
    explicit CPirroWarning(QWidget *parent = nullptr) : m_Parent(parent) {}

    // True when the command may be placed; asks the user while the answer
    // is not yet yes.
    bool Continue();

private:
    void m_GetUserResponse();

    QPointer<QWidget> m_Parent;
    bool m_Continue = false;
};
