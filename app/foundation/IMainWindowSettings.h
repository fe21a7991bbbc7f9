#pragma once
// What the settings loader and writer need of the main window (frmMain),
// which implements this. Places are in twips; menu items go by their index.
#include <QString>

#include <cstdint>

class IMainWindowSettings {
public:
    virtual ~IMainWindowSettings() = default;

    virtual std::int32_t Left() const = 0;
    virtual std::int32_t Top() const = 0;
    virtual void SetLeft(std::int32_t twips) = 0;
    virtual void SetTop(std::int32_t twips) = 0;
    virtual void Move(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height) = 0;
    virtual bool IsMaximised() const = 0;
    virtual void SetMaximised(bool maximised) = 0; // false: the normal state

    // Links menu: items 0 to 2 are fixed; from 3 on one item per web link.
    virtual void AddLinkItem(std::int32_t index, const QString &caption, const QString &tag) = 0;
    // False when there is no item at the index.
    virtual bool LinkItem(std::int32_t index, QString &caption, QString &tag) const = 0;

    // File menu: items 14 to 17 are the recent files, 18 the separator below.
    virtual void SetFileItemCaption(std::int32_t index, const QString &caption) = 0;
    virtual void SetFileItemVisible(std::int32_t index, bool visible) = 0;

    // The caption of a recent-file item for a path. The path given is a
    // copy: the recent-file list keeps the path in its own case.
    virtual QString CleanMRUFCap(const QString &path) = 0;
};
