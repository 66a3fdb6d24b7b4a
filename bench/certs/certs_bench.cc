// The certificate listing, side by side in one run:
//   - a GET-ALL of class 59 over 200 PEM files through the real agent and kernel host;
//   - the yardstick: the same 200 headers read and printed in this process with the same
//     OpenSSL calls (file read, PEM decoding, common names and times): the GET-ALL is to
//     cost at most twice as much;
//   - the certificate check of one audit pass (the active file read and its times
//     compared with now), reported.
// The certificates are copies of one that openssl makes; the node lives under a fresh
// directory below /tmp.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "../../tests/agent/agent_fixture.h"
#include "../../tests/harness/node_fixture.h"

#include "../agent_bench_node.h"
#include "../bench_targets.h"
#include "../median_reporter.h"
#include "modules/security/WncCmSslVars.h"
#include "modules/security/x509_text.h"
#include "nms/nms_all_mibs.h"

namespace {

constexpr int kFiles = 200;

std::string Name(int i) {
    return "cert" + std::to_string(1000 + i) + ".pem";
}

struct Bench {
    QuorTest::Node node;
    std::unique_ptr<QuorTest::Client> client;
    bool up = false;

    Bench() {
        if (!node.Start() || mkdir(node.Path("/db").c_str(), 0755) != 0 ||
            node.Run({"/bin/mkdir", "-p", node.Path("/opt/quor/cert")}) != 0)
            return;
        std::string pem = node.Path("/opt/quor/cert/controller.pem");
        std::string key = node.Path("/controller.key");
        std::string out;
        if (node.Run(
                {"/usr/bin/openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout",
                 key, "-out", pem, "-subj", "/C=US/O=Acme/CN=controller", "-days", "30"},
                &out, 60000) != 0)
            return;
        for (int i = 1; i < kFiles; ++i) {
            std::ifstream in(pem);
            std::ofstream(node.Path("/opt/quor/cert/" + Name(i))) << in.rdbuf();
        }
        if (!QuorBench::StartAgentOnNode(node, 15000))
            return;
        client = std::make_unique<QuorTest::Client>(43);
        up = client->bound();
    }
};

Bench& TheBench() {
    static Bench b;
    return b;
}

void BM_CertListGetAll(benchmark::State& state) {
    if (!TheBench().up) {
        state.SkipWithError("the agent did not start");
        return;
    }
    _nms_buffer_t b;
    NmsBufInitForWriting(&b);
    _nms_message_header_t h{};
    nms_msg_hdr_set(&h, NMS_OPERATION_TYPE_GET_ALL_REQUEST, NMS_CLASS_TYPE_SSL_CERT_LIST, 0);
    nms_msg_hdr_write(&b, &h);
    std::string all(reinterpret_cast<const char*>(NmsBufGetData(&b)), NmsBufSize(&b));
    for (auto _ : state) {
        TheBench().client->SendBytes(all);
        int rows = 0;
        QuorTest::Reply r;
        while (TheBench().client->Recv(r, 5000)) {
            if (r.hdr.m_OpStatus == 0)
                ++rows;
            if (r.hdr.m_MoreFlag == 0)
                break;
        }
        if (rows != kFiles) {
            state.SkipWithError("the listing did not answer every file");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
}

void BM_HeadersInProcess(benchmark::State& state) {
    if (!TheBench().up) {
        state.SkipWithError("the agent did not start");
        return;
    }
    std::vector<std::string> paths = {"/opt/quor/cert/controller.pem"};
    for (int i = 1; i < kFiles; ++i)
        paths.push_back("/opt/quor/cert/" + Name(i));
    for (auto _ : state) {
        for (const auto& p : paths) {
            Quor::X509Ptr cert;
            Quor::CertHeader header;
            if (Quor::ReadPemCertificate(p, Quor::kShowReadTexts, "bench", cert) != 0 ||
                Quor::ReadCertHeader(cert.get(), header) != 0) {
                state.SkipWithError("a header could not be read");
                return;
            }
            benchmark::DoNotOptimize(header);
        }
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
}

void BM_AuditCheck(benchmark::State& state) {
    if (!TheBench().up) {
        state.SkipWithError("the agent did not start");
        return;
    }
    for (auto _ : state) {
        int window = 86400, notBefore = 0;
        if (Quor::WncCmSslVars::CheckCertificateIssueDate("/opt/quor/cert/controller.pem", window,
                                                          notBefore) != 0) {
            state.SkipWithError("the certificate did not check valid");
            return;
        }
    }
}

BENCHMARK(BM_CertListGetAll)->MinTime(0.5)->Repetitions(5)->UseRealTime();
BENCHMARK(BM_HeadersInProcess)->MinTime(0.5)->Repetitions(5)->UseRealTime();
BENCHMARK(BM_AuditCheck)->MinTime(0.25)->Repetitions(5)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    QuorBench::MedianReporter runs;
    runs.RunAll(argc, argv);
    using QuorBench::Goal;
    QuorBench::Targets t("certs_bench");
    double list = runs.Median("BM_CertListGetAll");
    double local = runs.Median("BM_HeadersInProcess");
    double audit = runs.Median("BM_AuditCheck");
    t.Report("GET-ALL of 200 certificate files", list / 1e6, "ms");
    t.Report("200 headers read in-process", local / 1e6, "ms");
    t.Report("certificate check of one audit pass", audit / 1000, "us");
    t.Check("certificate GET-ALL, against the in-process headers", list / local, Goal::kAtMost, 2.0,
            "x");
    return t.ExitCode();
}
