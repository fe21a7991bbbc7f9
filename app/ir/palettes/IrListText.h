#pragma once
// The text of the brand and component lists, apart from their files: lines
// end in CR LF, LF or a lone CR, and names are cleaned of control
// characters; blanks around a line are no part of it.
#include <QString>
#include <QStringList>

namespace modVarnet {

// The lines of a list's text without their line ends and control
// characters.
QStringList SplitListLines(const QString &text);
// The component names ReadComponents shows, from the list text's lines:
// the lines whose text before the first "=" is "component" in any case,
// by the text after it, trimmed and in capitals.
QStringList ComponentNames(const QStringList &lines);
// True when a line, trimmed and in capitals, is "COMPONENT=" and the
// component (trimmed, in capitals).
bool IsComponentListed(const QStringList &lines, const QString &component);

} // namespace modVarnet
