#pragma once
// The engine's log of edits beside a project file ("<project>-qfw"). The
// engine replays a log only over the project it was written for; any other
// file at that name it keeps aside as "<log>.kept" (then "<log>.kept2" and
// on), never removing it. The program does the same before it writes a new
// project over a name (Save Project As, New Project), so that no log of
// the file that was there is left beside the new one.
#include <QString>
#include <QStringList>

namespace orvo::store {

QString LogOf(const QString &project);

// The files kept aside beside the project, by name.
QStringList KeptLogsOf(const QString &project);

// Moves whatever lies at the project's log name aside under the first free
// kept name; true when nothing is there any more (keptAs: the new name, or
// empty when there was nothing).
bool KeepLogAside(const QString &project, QString *keptAs = nullptr);

// What the user is told after an open that found a kept log appear: one
// line naming the companion and what became of it.
QString KeptLogText(const QString &project, const QString &keptAs);

// The failure text when something at the log's name could not be moved
// aside: it names the companion and what to do.
QString StuckLogText(const QString &project);

// True when something other than a regular file lies at the log's name.
bool LogIsNoFile(const QString &project);

} // namespace orvo::store
