/*
 * Wipes the session's password through the same routine the sign-in dialog uses.
 */
#include "apps/zelvar-host/HostSession.h"

#include "module/SecureText.h"

namespace zelvar::apps {

void HostSession::WipePassword() {
    module::WipeString(password);
}

}  // namespace zelvar::apps
