/*
 * Stands in for the tray item and the application's activation by keeping what it is given in
 * public fields, with nothing drawn. Code under test calls the overrides, and a test then reads
 * the fields, or titles() for the menu as a flat list. It also works the other way: available, tip
 * and ink are what hasButton(), toolTip() and indicatorInk() answer, so a test can set them first.
 */
#pragma once

#include "app/StatusItem.h"

#include <QImage>
#include <QList>

namespace quillmot::test {

// Records what the controller shows in the tray.
class FakeStatusItem final : public StatusItem {
public:
    bool available = true;
    QImage image;
    bool imageIsTemplate = false;
    QString title;
    QString tip;
    StatusMenuModel menu;
    int menuBuilds = 0;
    int imageChanges = 0;
    IndicatorInk ink;
    QList<CompletionParticle> completionParticles;

    bool hasButton() const override { return available; }
    void setImage(const QImage &newImage, bool isTemplate) override
    {
        image = newImage;
        imageIsTemplate = isTemplate;
        // A new image drops the title, so a title meant to stand beside it has to be set
        // afterwards.
        title.clear();
        ++imageChanges;
    }
    void setTitle(const QString &newTitle) override { title = newTitle; }
    QString toolTip() const override { return tip; }
    void setToolTip(const QString &newTip) override { tip = newTip; }
    void setMenu(const StatusMenuModel &newMenu) override
    {
        menu = newMenu;
        ++menuBuilds;
    }
    void setMenuItemTitle(qint64 tag, const QString &newTitle) override
    {
        // Renames in place without counting a menu build, so a retitled row can be told from a
        // rebuilt menu. An unknown tag changes nothing.
        for (StatusMenuItem &item : menu.items) {
            if (item.tag == tag)
                item.title = newTitle;
        }
    }
    IndicatorInk indicatorInk() const override { return ink; }
    void addCompletionParticles(const QList<CompletionParticle> &particles) override
    {
        completionParticles += particles;
    }
    void removeCompletionParticles() override { completionParticles.clear(); }
    QStringList titles() const
    {
        QStringList result;
        for (const StatusMenuItem &item : menu.items)
            result << (item.type == StatusMenuItem::Type::separator ? QStringLiteral("---") : item.title);
        return result;
    }
};

// The activation policy as a value the tests can read.
class FakeActivation final : public ApplicationActivation {
public:
    ActivationPolicy current = ActivationPolicy::accessory;
    int activations = 0;
    ActivationPolicy policy() const override { return current; }
    void setPolicy(ActivationPolicy policy) override { current = policy; }
    void activateIgnoringOtherApps() override { ++activations; }
};

} // namespace quillmot::test
