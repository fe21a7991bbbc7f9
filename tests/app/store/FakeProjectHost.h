#pragma once
// The open project as the zip image sees it: a file that closes and opens.
#include "app/foundation/ErrorTrap.h"
#include "app/store/CProjectZip.h"

class FakeProjectHost : public IProjectZipHost {
public:
    QString OpenProjectPath() override { return open ? path : QString(); }
    void CloseProject() override
    {
        open = false;
        ++closes;
    }
    void OpenProject(const QString &p) override
    {
        if (failReopen)
            orvo::raise(1030, QStringLiteral("damaged"));
        open = p == path;
        ++opens;
    }
    void ProjectLost() override { lost = true; }
    QString path;
    bool open = true;
    bool failReopen = false;
    bool lost = false;
    int closes = 0;
    int opens = 0;
};
