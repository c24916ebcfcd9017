#include "program/dump.h"

#include "core/globals.h"

namespace {

struct DumpFile {
  const char* folder;
  const char* path;
};

constexpr DumpFile kProgramInfo{"./debug_info/", "./debug_info/zvec2_program_info.txt"};
constexpr DumpFile kKernelArgInfo{"./runtime_log/", "./runtime_log/zvec2_kernel_arg_info.json"};

constexpr auto kProgramInfoHeader =
    "# Process_ID, Thread_ID, GRAPH, Graph_ID, Graph_Name,\n"
    "# Process_ID, Thread_ID, KERNEL, Kernel_ID, Kernel_Name, Graph_ID, Kernel_Instance_ID, Kernel_Instance_Name, "
    "Private_Memory_Size\n"
    "# Process_ID, Thread_ID, CMD, Graph_id, Cmd_Instance_ID, Cmd_Instance_Name\n";

// Profilers know ids by their low 16 bits, so a longer one is shown both ways.
rt_uint shortId(rt_uint id) { return static_cast<rt_ushort>(id); }
bool isShort(rt_uint id) { return id == shortId(id); }

ZV_ERR_CODE createFolder(const char* signature, const DumpFile& where) {
  const ZV_ERR_CODE code = zvFolderCreate(where.folder);
  if (code != ZV_OK) RT_ERROR("%s: %s folder create failed (%s)!\n", signature, where.folder, zvGetErrorString(code));
  return code;
}

ZV_ERR_CODE openFile(const char* signature, std::unique_ptr<rtFILE>& file, const DumpFile& where, const char* mode,
                     char** out) {
  const ZV_ERR_CODE code = zvFileOpen(file, where.path, mode, out);
  if (code != ZV_OK) RT_ERROR("%s: %s file open failed (%s)!\n", signature, where.path, zvGetErrorString(code));
  return code;
}

ZV_ERR_CODE checkClosed(const char* signature, const DumpFile& where, bool closed) {
  if (closed) return ZV_OK;
  RT_ERROR("%s: %s file close failed (%s)!\n", signature, where.path, zvGetErrorString(ZV_FILE_CLOSE_ERROR));
  return ZV_FILE_CLOSE_ERROR;
}

ZV_ERR_CODE checkPrinted(const char* signature, ZV_ERR_CODE code) {
  if (code != ZV_OK) RT_ERROR("%s: zvFilePrintf return fail (%s)\n", signature, zvGetErrorString(code));
  return code;
}

// Closes the program information whatever became of the printing, whose failure comes first.
ZV_ERR_CODE finishProgramInfo(const char* signature, ZV_ERR_CODE printed) {
  const ZV_ERR_CODE closed = checkClosed(signature, kProgramInfo, zvCloseProgramInfoFile() == ZV_OK);
  return printed != ZV_OK ? printed : closed;
}

template <typename Print>
ZV_ERR_CODE appendLine(const char* signature, Print print) {
  rtDumpState& dump = pCLGbl->dump;
  std::scoped_lock lock(dump.mutex);
  if (const auto code = openFile(signature, dump.programInfoFile, kProgramInfo, "ab", dump.programInfoOut)) return code;
  return finishProgramInfo(signature, checkPrinted(signature, print(*dump.programInfoFile)));
}

// Writes the file anew with the graphs so far; without any, it is left empty.
ZV_ERR_CODE writeKernelArgInfo(const char* signature, const rtDumpState& dump) {
  std::unique_ptr<rtFILE> file;
  if (const auto code = createFolder(signature, kKernelArgInfo)) return code;
  if (const auto code = openFile(signature, file, kKernelArgInfo, "wb", dump.kernelArgInfoOut)) return code;
  const ZV_ERR_CODE printed =
      dump.graphs.empty() ? ZV_OK : checkPrinted(signature, zvFilePrintf(*file, "%s\n  }\n]\n", dump.graphs.c_str()));
  const ZV_ERR_CODE closed = checkClosed(signature, kKernelArgInfo, rtFClose(std::move(file)) == 0);
  return printed != ZV_OK ? printed : closed;
}

}  // namespace

ZV_ERR_CODE zvOpenProgramInfoFile() {
  constexpr auto kSignature = "ZV_ERR_CODE zvOpenProgramInfoFile()";
  rtDumpState& dump = pCLGbl->dump;
  if (const auto code = createFolder(kSignature, kProgramInfo)) return code;
  if (const auto code = openFile(kSignature, dump.programInfoFile, kProgramInfo, "wb", dump.programInfoOut)) {
    return code;
  }
  const ZV_ERR_CODE printed = zvFilePrintf(*dump.programInfoFile, "%s", kProgramInfoHeader);
  if (printed != ZV_OK) RT_ERROR("%s: zvFilePrintf return failed (%s)!\n", kSignature, zvGetErrorString(printed));
  if (const auto code = finishProgramInfo(kSignature, printed)) return code;
  return zvOpenKernelArgInfoFile();
}

ZV_ERR_CODE zvOpenKernelArgInfoFile() {
  constexpr auto kSignature = "ZV_ERR_CODE zvOpenKernelArgInfoFile()";
  pCLGbl->dump.graphs.clear();
  return writeKernelArgInfo(kSignature, pCLGbl->dump);
}

ZV_ERR_CODE zvCloseProgramInfoFile() {
  constexpr auto kSignature = "ZV_ERR_CODE zvCloseProgramInfoFile()";
  std::unique_ptr<rtFILE>& file = pCLGbl->dump.programInfoFile;
  return file ? checkClosed(kSignature, kProgramInfo, rtFClose(std::move(file)) == 0) : ZV_OK;
}

ZV_ERR_CODE zvDumpBatchInfoToProgramInfoFile(rt_ushort graphId, const std::string& graphName) {
  constexpr auto kSignature = "ZV_ERR_CODE zvDumpBatchInfoToProgramInfoFile(rt_ushort, const std::string &)";
  return appendLine(kSignature, [&](rtFILE& file) {
    return zvFilePrintf(file, "PID-000,TID-000,GRAPH,%03d,%s,\n", graphId, graphName.c_str());
  });
}

ZV_ERR_CODE zvDumpKernelInfoToProgramInfoFile(const std::string& kernelName, rt_uint instanceId, rt_uint kernelId,
                                              rt_ushort graphId, const std::string& instanceName,
                                              rt_uint privateMemorySize) {
  constexpr auto kSignature =
      "ZV_ERR_CODE zvDumpKernelInfoToProgramInfoFile(const std::string &, rt_uint, rt_uint, rt_ushort, "
      "const std::string &, rt_uint)";
  return appendLine(kSignature, [&](rtFILE& file) {
    if (isShort(instanceId)) {
      return zvFilePrintf(file, "KERNEL,%03u,%s,%03u,%03u,%s,%u\n", kernelId, kernelName.c_str(), graphId, instanceId,
                          instanceName.c_str(), privateMemorySize);
    }
    return zvFilePrintf(file, "KERNEL,%03u,%s,%03u,%03u(%u),%s,%u\n", kernelId, kernelName.c_str(), graphId,
                        shortId(instanceId), instanceId, instanceName.c_str(), privateMemorySize);
  });
}

ZV_ERR_CODE zvDumpCommandInfoToProgramInfoFile(rt_ushort graphId, rt_uint instanceId, const std::string& instanceName) {
  constexpr auto kSignature = "ZV_ERR_CODE zvDumpCommandInfoToProgramInfoFile(rt_ushort, rt_uint, const std::string &)";
  return appendLine(kSignature, [&](rtFILE& file) {
    if (isShort(instanceId)) {
      return zvFilePrintf(file, "PID-000,TID-000,COMMAND,%03u,%03u,%s\n", graphId, instanceId, instanceName.c_str());
    }
    return zvFilePrintf(file, "PID-000,TID-000,COMMAND,%03u,%03u(%u),%s\n", graphId, shortId(instanceId), instanceId,
                        instanceName.c_str());
  });
}

void zvDumpGraphIDToKernelArgInfoFileStart(rtGraphDump& graph, rt_uint graphId) {
  graph = {.text = concat("  {\n    \"Graph_ID\" : \"", shortId(graphId), "\",\n    \"Kernels\": [")};
}

void zvDumpKernelInfoToKernelArgInfoFileStart(rtGraphDump& graph, const std::string& kernelName, rt_uint kernelId,
                                              const std::string& ndrName, rt_uint instanceId) {
  const std::string instance =
      isShort(instanceId) ? concat(instanceId) : concat(shortId(instanceId), "(", instanceId, ")");
  graph.text += graph.isFirstKernel ? "\n" : ",\n";
  graph.text += concat("      {\n        \"Kernel_Name\" : \"", kernelName,  //
                       "\",\n        \"Kernel_ID\" : \"", kernelId,          //
                       "\",\n        \"NDR_Name\" : \"", ndrName,            //
                       "\",\n        \"Instance_ID\" : \"", instance,        //
                       "\",\n        \"info\" : [");
  graph.isFirstKernel = false;
  graph.isFirstArgument = true;
}

void zvDumpArgInfoToKernelArgInfoFileStart(rtGraphDump& graph, rt_uint64 mid, const std::string& argName,
                                           const std::string& bufName, rt_uint64 bufAddr, rt_size bufSize) {
  if (!graph.isFirstArgument) graph.text += ",";
  graph.text += concat("\n          {\n            \"mid\" : \"", mid,                     //
                       "\",\n            \"Arg_Name\" : \"", argName,                      //
                       "\",\n            \"Buf_Name\" : \"", bufName,                      //
                       "\",\n            \"Buf_Addr\" : \"0x", zvec_common::Hex{bufAddr},  //
                       "\",\n            \"Buf_Size\" : \"", bufSize,                      //
                       "\"\n          }");
  graph.isFirstArgument = false;
}

void zvDumpArgInfoToKernelArgInfoFileEnd(rtGraphDump& graph) { graph.text += "\n        ]\n      }"; }

void zvDumpKernelInfoToKernelArgInfoFileEnd(rtGraphDump& graph) { graph.text += "\n    ]"; }

ZV_ERR_CODE zvDumpGraphIDToKernelArgInfoFileEnd(const rtGraphDump& graph) {
  constexpr auto kSignature = "ZV_ERR_CODE zvDumpGraphIDToKernelArgInfoFileEnd()";
  rtDumpState& dump = pCLGbl->dump;
  std::scoped_lock lock(dump.mutex);
  dump.graphs += (dump.graphs.empty() ? "[\n" : "\n  },\n") + graph.text;
  return writeKernelArgInfo(kSignature, dump);
}
