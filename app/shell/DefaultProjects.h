#pragma once
// The program's built-in default projects, one complete project file per
// base-unit model, kept as resources: type "DEFAULTPRJ" id 101 (four-zone,
// model 48) and type "SarvelDEFAULTPRJ" id 102 (eight-zone, model 96). A
// new project is one of them written unchanged as the new file, then opened.
#include <QByteArray>
#include <QString>

#include <cstdint>

namespace orvo::shell {

// The bytes of the model's default project; empty for another model.
QByteArray DefaultProjectImage(std::int32_t model);

// The resource path (":/DEFAULTPRJ/101"); empty for another model.
QString DefaultProjectResource(std::int32_t model);

// Writes the model's default project as the file at the path, replacing an
// existing file. The old file stays untouched unless the new one was
// written whole; a file that is read-only or held open is refused. False on
// any failure (logged).
bool WriteDefaultProject(const QString &path, std::int32_t model);

} // namespace orvo::shell
