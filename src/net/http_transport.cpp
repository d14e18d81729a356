#include "net/http_transport.h"

namespace http {

namespace {
Transport g_transport;
}  // namespace

void SetTransport(const Transport& transport) { g_transport = transport; }
const Transport& GetTransport() { return g_transport; }

}  // namespace http
