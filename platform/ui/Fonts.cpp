/*
 * Makes Qt draw text requested in Windows faces with Liberation faces. installFonts enters each
 * pair of the table into Qt's global substitutions and then sets the application font, which is
 * itself requested by its Windows name and so depends on that table.
 */
#include "platform/ui/Fonts.h"

#include <QApplication>

namespace orvo::platform {

const std::vector<std::pair<QString, QString>> &fontSubstitutions()
{
    // Built once on first call and kept for the whole run, so the returned reference stays valid.
    static const std::vector<std::pair<QString, QString>> table = {
        {QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans")},
        {QStringLiteral("Microsoft Sans Serif"), QStringLiteral("Liberation Sans")},
        {QStringLiteral("MS Shell Dlg"), QStringLiteral("Liberation Sans")},
        {QStringLiteral("MS Shell Dlg 2"), QStringLiteral("Liberation Sans")},
        {QStringLiteral("Arial"), QStringLiteral("Liberation Sans")},
        {QStringLiteral("Tahoma"), QStringLiteral("Liberation Sans")},
        {QStringLiteral("Verdana"), QStringLiteral("Liberation Sans")},
        {QStringLiteral("Small Fonts"), QStringLiteral("Liberation Sans")},
        {QStringLiteral("System"), QStringLiteral("Liberation Sans")},
        {QStringLiteral("Times New Roman"), QStringLiteral("Liberation Serif")},
        {QStringLiteral("Courier New"), QStringLiteral("Liberation Mono")},
        {QStringLiteral("Courier"), QStringLiteral("Liberation Mono")},
        {QStringLiteral("Fixedsys"), QStringLiteral("Liberation Mono")},
        {QStringLiteral("Terminal"), QStringLiteral("Liberation Mono")},
    };
    return table;
}

QFont windowsFont()
{
    QFont f(QStringLiteral("MS Sans Serif"));
    // 8.25 points is exactly 11 pixels at 96 dots per inch (8.25 * 96 / 72); a whole 8 would give
    // about 10.7.
    f.setPointSizeF(8.25);
    return f;
}

void installFonts()
{
    // A substitute is consulted when the requested face is not found, so code can go on naming the
    // Windows face.
    for (const auto &[face, standIn] : fontSubstitutions())
        QFont::insertSubstitution(face, standIn);
    QApplication::setFont(windowsFont());
}

} // namespace orvo::platform
