/*
 * Takes a command's event from running to its final status and withdraws the command from its
 * queue on destruction. onExecuteBegin reports CL_RUNNING; onExecuteEnd and the handleException
 * overloads all finish through end(). Commands that wait for this one are not released by that
 * status but by the destructor, which hands them to the context.
 */
#include "queue/command.h"

#include "core/context.h"
#include "core/globals.h"
#include "queue/command_queue.h"

rtCommand::rtCommand(std::shared_ptr<rtCommandQueue> queue, cl_command_type type, std::string name,
                     CommandProperty property)
    : mQueue(std::move(queue)),
      mEvent(std::make_shared<rtEventBase>(mQueue, type)),
      mName(std::move(name)),
      mNumber(pRtGbl->commandNumbers.next()),
      mProperty(property) {
  RT_INFO("Create command %s\n", mName.c_str());
}

// A command that was never pushed has no place to give up, and nobody has seen its event.
rtCommand::~rtCommand() {
  // detachCmd() has returned, and freed the event's lock, before clearCmd takes the context's.
  // After it addWaiter refuses this event, so no command can join a wake list that was already
  // handed over.
  if (mPlace.pushed) mQueue->context()->clearCmd(*this, mEvent->detachCmd());
}

std::string rtCommand::traceName() const { return mName + ' ' + std::to_string(mNumber); }

void rtCommand::onExecuteBegin() {
  if (rt_trace::isOn()) mSection.emplace(traceName().c_str());
  mEvent->setStatus(CL_RUNNING);
}

void rtCommand::onExecuteEnd() {
  constexpr auto kSignature = "virtual void rtCommand::onExecuteEnd()";
  if (mError != CL_SUCCESS) {
    RT_ERROR("%s: Command %s return error %s\n", kSignature, mName.c_str(), rtGetErrorString(mError));
  } else {
    RT_INFO("Command %s is completed\n", mName.c_str());
  }
  // mError starts as CL_SUCCESS, which is 0 like CL_COMPLETE, so without setError the event ends
  // as complete.
  end(mError);
}

void rtCommand::end(cl_int status) {
  // Does nothing when tracing was off at the start.
  mSection.reset();
  mEvent->setStatus(status);
}

void rtCommand::abort() { mEvent->setStatus(CL_STANDARD_EXCEPTION_QBX); }

void rtCommand::handleException(const rtException& exception) {
  constexpr auto kSignature = "virtual void rtCommand::handleException(const rtException &)";
  // Unlike the other overloads, this one passes the thrown code on as the status.
  end(refuse(exception.code(), "%s: %s\n", kSignature, exception.what()));
}

void rtCommand::handleException(const PlatformException& exception) {
  constexpr auto kSignature =
      "virtual void rtCommand::handleException(const zvec_util::v0::zvec_exception::Exception &)";
  end(refuse(CL_STANDARD_EXCEPTION_QBX, "%s: Msg from zvec_exception:%s\n", kSignature, exception.what()));
}

void rtCommand::handleException(const std::exception& exception) {
  constexpr auto kSignature = "virtual void rtCommand::handleException(const std::exception &)";
  end(refuse(CL_STANDARD_EXCEPTION_QBX, "%s: %s\n", kSignature, exception.what()));
}

void rtCommand::handleException() {
  constexpr auto kSignature = "virtual void rtCommand::handleException()";
  end(refuse(CL_INVALID_VALUE, "%s: Caught an unknown exception\n", kSignature));
}
