// CCeCommandBar: the menu bar the framework gives every modal dialog, with the
// buttons of a toolbar resource.
#pragma once

#include "platform/framework/CWnd.h"

class CCeCommandBar : public CWnd {
public:
    // Appends the buttons and images of a toolbar resource; sets the button
    // size to 23 x 22 pixels and the image size from the resource.
    BOOL LoadToolBar(UINT nIDResource);
    // Sets both sizes in pixels.
    void SetSizes(SIZE sizeButton, SIZE sizeImage);
};
