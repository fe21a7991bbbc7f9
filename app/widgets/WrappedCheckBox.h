#pragma once
// A check box whose caption wraps onto more lines within its width, for
// designs that give a caption two short lines beside its box. It carries
// the property "wordWrap" so that layout checks measure it wrapped.
#include <QCheckBox>

namespace orvo::widgets {

class WrappedCheckBox : public QCheckBox {
    Q_OBJECT
public:
    explicit WrappedCheckBox(const QString &text, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    // Where the caption goes: the box's rectangle right of its indicator.
    QRect CaptionRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace orvo::widgets
