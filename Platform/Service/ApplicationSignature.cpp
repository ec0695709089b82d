/*
 * Answers whether the given executable passes the same trusted-file test the helpers apply.
 */
#include "Platform/Service/ApplicationSignature.h"

#include "Platform/Service/TrustedFile.h"

namespace varnel {

bool isDeveloperIDSigned(const std::string& executable) { return isTrustedFile(executable); }

}  // namespace varnel
