#include "twain/global_settings.h"

namespace pagimo::twain {

TGlobalSettings& GlobalSettings()
{
    static TGlobalSettings settings;
    return settings;
}

}  // namespace pagimo::twain
