// webmgr: the web management server.
namespace Quor::Ws {
int WebmgrMain(int argc, char** argv);
}

int main(int argc, char** argv) {
    return Quor::Ws::WebmgrMain(argc, argv);
}
