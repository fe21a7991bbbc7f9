#pragma once
// The question before a converted file is replaced: Yes, Yes to All, No,
// No to All or Cancel (answers 1 to 5); 0 when the window was closed by its
// title bar. Enter answers Yes; Escape does nothing.
#include <QDialog>

#include <array>

class QLabel;
class QPushButton;

namespace modCCF {

class frmDialog : public QDialog {
    Q_OBJECT
public:
    explicit frmDialog(QWidget *parent = nullptr);

    // Shows the question for the file modally; every question is a new
    // window.
    static int OverwriteDialog(const QString &path);

    int Answer() const { return m_Answer; }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void cmdAction_Click(int index);

    QLabel *lblFile = nullptr;
    QLabel *Label2 = nullptr;
    std::array<QPushButton *, 5> cmdAction{};
    int m_Answer = 0;
};

} // namespace modCCF
