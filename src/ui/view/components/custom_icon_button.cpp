/*
 * Passes its arguments to the base button with an empty label and iconFirst set to true.
 */
#include "view/components/custom_icon_button.h"

CustomIconButton::CustomIconButton(std::function<void()> onTap, const QIcon& icon,
                                   std::function<void(bool)> onHover, QWidget* parent)
    : CustomContainerIconButton(std::move(onTap), QString(), icon, std::move(onHover), true, parent) {}
