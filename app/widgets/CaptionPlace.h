#pragma once
// Captions of fields laid out at design places in twips.
class QWidget;

namespace orvo::widgets {

// A caption placed at its design left that, in this machine's font, would
// reach its field moves left to end a small gap before it, but never left of
// minLeft.
void KeepCaptionBefore(QWidget *caption, const QWidget *field, int minLeft);

} // namespace orvo::widgets
