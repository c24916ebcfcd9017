// Two debug texts that describe the batches of the process: the program information, with one line for each batch,
// launch and copy, and the kernel arguments, a JSON array with the buffers of each launch.
//
// Callers ask pCLGbl->dump.isOn first. Any thread may call. A failure is logged and returned, and never fails a batch.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "core/file_layer.h"

// A part of the CL global record.
struct rtDumpState {
  bool isOn = false;  // set at start-up

  // Guards the rest.
  std::mutex mutex;
  std::unique_ptr<rtFILE> programInfoFile;  // null between calls
  std::string graphs;                       // the JSON objects of all finished graphs; the last lacks its brace
  // The out pointers with which the two files are opened. While they are null the file layer discards the text.
  char** programInfoOut = nullptr;
  char** kernelArgInfoOut = nullptr;
};

// For start-up and shut-down. Opening the first file opens the second too.
ZV_ERR_CODE zvOpenProgramInfoFile();
ZV_ERR_CODE zvOpenKernelArgInfoFile();
ZV_ERR_CODE zvCloseProgramInfoFile();

ZV_ERR_CODE zvDumpBatchInfoToProgramInfoFile(rt_ushort graphId, const std::string& graphName);
ZV_ERR_CODE zvDumpKernelInfoToProgramInfoFile(const std::string& kernelName, rt_uint instanceId, rt_uint kernelId,
                                              rt_ushort graphId, const std::string& instanceName,
                                              rt_uint privateMemorySize);
ZV_ERR_CODE zvDumpCommandInfoToProgramInfoFile(rt_ushort graphId, rt_uint instanceId, const std::string& instanceName);

// The JSON object of one batch while it is being finalised. It joins the file only when it is complete, so batches
// finalised at the same time do not mix, and one that fails leaves nothing.
struct rtGraphDump {
  std::string text;
  bool isFirstKernel = true;
  bool isFirstArgument = true;
};

// In the order of their calls. The three in the middle are repeated for each launch, the innermost for each buffer.
void zvDumpGraphIDToKernelArgInfoFileStart(rtGraphDump& graph, rt_uint graphId);
void zvDumpKernelInfoToKernelArgInfoFileStart(rtGraphDump& graph, const std::string& kernelName, rt_uint kernelId,
                                              const std::string& ndrName, rt_uint instanceId);
void zvDumpArgInfoToKernelArgInfoFileStart(rtGraphDump& graph, rt_uint64 mid, const std::string& argName,
                                           const std::string& bufName, rt_uint64 bufAddr, rt_size bufSize);
void zvDumpArgInfoToKernelArgInfoFileEnd(rtGraphDump& graph);
void zvDumpKernelInfoToKernelArgInfoFileEnd(rtGraphDump& graph);
ZV_ERR_CODE zvDumpGraphIDToKernelArgInfoFileEnd(const rtGraphDump& graph);
