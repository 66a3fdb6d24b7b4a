// The upload of this controller's own interfaces at start-up, with the interface names
// UDP_IF and REAL_IF of quor.conf.
#ifndef QUOR_WNC_CFGAGENT_NODES_LOCAL_UPLOAD_H
#define QUOR_WNC_CFGAGENT_NODES_LOCAL_UPLOAD_H

namespace Quor {

// 0, or the upload's failure (0xFFF50007 when quor.conf lacks a name or holds one that
// cannot name an interface).
int UploadLocalInterfaces();

}  // namespace Quor

#endif
