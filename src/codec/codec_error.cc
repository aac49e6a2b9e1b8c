/*
 * Builds codec::Error's message from its reason and site, and keeps both apart too.
 */
#include "codec/codec_error.h"

namespace pagimo::codec {

namespace {

// Page 2 without a file gives "reason (page 2)"; neither gives the bare reason.
std::string withSite(const std::string& reason, const TCodeSite& site) {
    std::string where;
    if (site.Page > 0) where = "page " + std::to_string(site.Page);
    if (!site.File.empty()) where += (where.empty() ? "\"" : " of \"") + site.File + "\"";
    return where.empty() ? reason : reason + " (" + where + ")";
}

}  // namespace

Error::Error(const std::string& reason, const TCodeSite& site)
    : platform::Error(withSite(reason, site)), m_reason(reason), m_site(site) {}

}  // namespace pagimo::codec
