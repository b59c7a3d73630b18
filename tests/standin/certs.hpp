#pragma once
// Certificates of the stand-in servers (process-wide, made on first use).
#include <openssl/x509.h>

#include "standin/standin.hpp"

namespace standin {

struct ServerIdentity {
    X509* cert;  // for 127.0.0.1, ::1 and localhost
    EVP_PKEY* key;
};
// Signed by the test CA, or by a CA that nobody trusts.
ServerIdentity server_identity(bool trusted);

}  // namespace standin
