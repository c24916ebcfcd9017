/*
 * Redistributes the commands' existing ids so that they rise along the list, then carries the
 * change into everything that refers to them. The map from old to new ids is filled while the
 * commands change; links and drawings are translated through it afterwards. A list whose ids never
 * fall is left untouched.
 */
#include "services/optimizer/src/gopt_instance_ids.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

#include "services/optimizer/src/gopt_log.h"

namespace gopt {
namespace {

using NewIds = std::unordered_map<uint32_t, uint32_t>;

NewIds renumberCommands(const CommandList& cmds) {
  std::vector<uint32_t> ids;
  ids.reserve(cmds.size());
  for (const auto& cmd : cmds) ids.push_back(cmd->cmdInfo.instanceId);
  std::sort(ids.begin(), ids.end());

  NewIds newIds(cmds.size());
  for (const auto& cmd : cmds) {
    uint32_t& id = cmd->cmdInfo.instanceId;
    // The smallest id goes to position 0, so `position` must be the index in the list: ids 7, 3, 5
    // become 3, 5, 7.
    const uint32_t newId = ids[cmd->position];
    if (newId != id) GOPT_DEBUG("change Instance ID from: ", IdText{id}, " to: ", IdText{newId});
    // `id` refers into the command, so the old value must serve as the key before it is
    // overwritten.
    newIds[id] = newId;
    id = newId;
  }
  return newIds;
}

// In a drawing an id follows ",jid=", and a double quote or a period follows the id.
std::string renumberText(const std::string& text, const NewIds& newIds) {
  constexpr std::string_view kMarker = ",jid=";
  std::unordered_map<std::string, uint32_t> newIdByText;
  for (const auto& [oldId, newId] : newIds) newIdByText.emplace(zvec_common::concat(IdText{oldId}), newId);

  std::ostringstream result;
  size_t copied = 0;
  for (size_t marker = text.find(kMarker); marker != std::string::npos; marker = text.find(kMarker, marker + 1)) {
    const size_t begin = marker + kMarker.size();
    const size_t end = text.find_first_of("\".", begin);
    const auto found = newIdByText.find(text.substr(begin, end - begin));
    // An unknown or unterminated id stays as it is: `copied` does not move, so a later copy takes
    // it along.
    if (end == std::string::npos || found == newIdByText.end()) continue;
    result << std::string_view(text).substr(copied, begin - copied) << IdText{found->second};
    copied = end;
  }
  result << std::string_view(text).substr(copied);
  return std::move(result).str();
}

}  // namespace

void resetInstanceId(const CommandList& cmds, std::span<std::string> texts) {
  const auto byId = [](const auto& a, const auto& b) { return a->cmdInfo.instanceId < b->cmdInfo.instanceId; };
  if (std::is_sorted(cmds.begin(), cmds.end(), byId)) return;

  const NewIds newIds = renumberCommands(cmds);
  const auto follow = [&](uint32_t& id) {
    const auto found = newIds.find(id);
    // A link to an id that no command held becomes 0.
    id = found == newIds.end() ? 0 : found->second;
  };
  for (const auto& cmd : cmds) {
    follow(cmd->mergeTargetInstanceId);
    for (uint32_t& id : cmd->endBefore) follow(id);
  }
  for (std::string& text : texts) {
    if (!text.empty()) text = renumberText(text, newIds);
  }
}

}  // namespace gopt
