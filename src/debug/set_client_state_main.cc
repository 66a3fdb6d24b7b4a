// SetClientState <address> on|off <user> [true]
#include "set_client_state.h"

int main(int argc, char** argv) {
    return Quor::SetClientStateMain(argc, argv, Quor::DefaultClientStateMailbox());
}
