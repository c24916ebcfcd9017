#pragma once

#include <list>
#include <memory>
#include <optional>
#include <string>

#include "core/trace.h"
#include "queue/event.h"
#include "queue/task.h"

// What a command queue runs. One worker runs it and takes its event through the statuses; a subclass fails by throwing
// or through setError. It keeps its queue and its event alive.
//
// For its queue and for the commands that wait for it, a command is over only when it is destroyed. The destructor
// takes the context's and the queues' locks, so a command that was pushed must never be dropped under one of them.
class rtCommand : public rtTask {
 public:
  // While a barrier is pending, the commands that are pushed on its queue wait for it.
  enum class CommandProperty : rt_uint { kOrdinary, kBarrier };

  // A command for `queue`, with a new event that reports `type`.
  rtCommand(std::shared_ptr<rtCommandQueue> queue, cl_command_type type, std::string name,
            CommandProperty property = CommandProperty::kOrdinary);
  ~rtCommand() override;

  const std::shared_ptr<rtCommandQueue>& queue() const { return mQueue; }
  const std::shared_ptr<rtEventBase>& event() const { return mEvent; }
  // The name, a blank, and a number that no other command has.
  std::string traceName() const;

  void abort() override;

 protected:
  void setError(cl_int error) { mError = error; }

  void onExecuteBegin() override;
  void onExecuteEnd() override;

  void handleException(const rtException& exception) override;
  void handleException(const PlatformException& exception) override;
  void handleException(const std::exception& exception) override;
  void handleException() override;

 private:
  friend class rtCommandQueue;

  // The queue's record of the command, guarded by the queue's lock.
  struct Place {
    bool pushed = false;
    rt_uint64 sequence = 0;      // counts the pushes of the queue
    rt_size waits = 0;           // those that have not ended yet
    bool waitsForFront = false;  // one of the waits ends when every earlier command of the queue is gone
    std::list<rtCommand*>::iterator listed;
    std::list<std::shared_ptr<rtCommand>>::iterator pending;  // until it is submitted
  };

  bool isReady() const { return mPlace.waits == 0; }
  void end(cl_int status);

  const std::shared_ptr<rtCommandQueue> mQueue;
  const std::shared_ptr<rtEventBase> mEvent;
  const std::string mName;
  const rt_uint mNumber;
  const CommandProperty mProperty;
  cl_int mError = CL_SUCCESS;
  std::optional<rt_trace::Section> mSection;
  Place mPlace;
};
