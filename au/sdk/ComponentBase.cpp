/*
 * Supplies the default hooks of a component object and answers the basic selectors, deleting the
 * object on close.
 */
#include "ComponentBase.h"

std::mutex ComponentInitLocker::sComponentOpenMutex;

ComponentBase::ComponentBase(AudioComponentInstance inInstance) : mComponentInstance(inInstance) {}

ComponentBase::~ComponentBase() = default;

void ComponentBase::PostConstructor() {}

void ComponentBase::PreDestructor() {}

OSStatus ComponentBase::Version() { return 0x00000001; }

OSStatus ComponentBase::ComponentEntryDispatch(ComponentParameters* params, ComponentBase* This) {
    if (This == nullptr) return badComponentInstance;
    switch (params->what) {
    case kComponentCloseSelect:
        // Called before delete, while the object is still whole, so a derived override runs.
        This->PreDestructor();
        delete This;
        return noErr;
    case kComponentVersionSelect: return This->Version();
    case kComponentCanDoSelect: {
        // The range runs from version (-4) to open (-1), which takes in can-do and close.
        const auto selector = ComponentParameter<SInt16>(params, 0, 1);
        return selector >= kComponentVersionSelect && selector <= kComponentOpenSelect ? 1 : 0;
    }
    default: return badComponentSelector;
    }
}
