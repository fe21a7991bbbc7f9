/*
 * Gives the primary screen's size in twips and converts between twips and pixels.
 */
#include "platform/ui/Screen.h"

#include "platform/ui/VbConvert.h"

#include <QGuiApplication>
#include <QScreen>

namespace orvo::platform {

namespace {
QSize screenPixels()
{
    // A plain QCoreApplication has no screens, so the cast must succeed before one is requested.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        if (QScreen *s = QGuiApplication::primaryScreen())
            return s->geometry().size();
    }
    // At 15 twips per pixel this fallback gives 15360 by 11520 twips.
    return {1024, 768};
}
} // namespace

std::int32_t screenWidthTwips() { return pixelsToTwips(screenPixels().width()); }
std::int32_t screenHeightTwips() { return pixelsToTwips(screenPixels().height()); }

std::int32_t twipsToPixels(std::int32_t twips) { return CLng(static_cast<double>(twips) / kTwipsPerPixel); }

} // namespace orvo::platform
