// The profile chosen at entry; real mode until told otherwise.
#include "platform/profile.h"

namespace platform {
namespace {
const Profile* selected = &kRealModeProfile;
}

void selectProfile(const Profile& profile) { selected = &profile; }

const Profile& activeProfile() { return *selected; }

}  // namespace platform
