// PLACEHOLDER: answers no-disc mode (null, number 0) until the file-roots
// module provides the real active disc.
#include "platform/devices/cd_disc_placeholder.h"

const DiscImage* active_disc_image(int* number, DiscChangeCallback) {
    if (number) *number = 0;
    return nullptr;
}
