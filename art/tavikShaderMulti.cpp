/*
 * Combines hue, saturation and brightness in one composite fill effect and sets its parameters
 * from filter tables. registerTavikMulti registers the composite under the name that
 * applyMultiList later puts on an object.
 */
#include "art/tavikShaderMulti.h"

namespace vm {

const std::vector<platform::EffectNode>& tavikMultiDefinition() {
  static const std::vector<platform::EffectNode> d = {
      {"hue", "hue"}, {"saturate", "saturate"}, {"brightness", "brightness"}};
  return d;
}

void registerTavikMulti() { platform::registerComposite(kTavikMulti, tavikMultiDefinition()); }

bool isMultiParam(const std::string& node, const std::string& param) {
  return (node == "hue" && param == "angle") || (node == "saturate" && param == "intensity") ||
         (node == "brightness" && param == "intensity");
}

double multiNeutral(const std::string& node, const std::string& param) {
  // Saturation is a factor, so 1 leaves the colours alone; the other parameters are neutral at 0.
  return node == "saturate" && param == "intensity" ? 1 : 0;
}

void applyMultiList(const platform::ObjRef& obj, const TableRef& list) {
  if (!obj) return;
  obj->setFillEffect(kTavikMulti);
  // Resets all three parameters first, so one missing from the list does not keep an earlier
  // value. A null list therefore leaves the effect on, but neutral.
  for (const auto& [node, param] : {std::pair<std::string, std::string>{"hue", "angle"},
                                    {"saturate", "intensity"},
                                    {"brightness", "intensity"}})
    obj->setEffectParam(node + "." + param, multiNeutral(node, param));
  if (!list) return;
  for (const Value& e : list->items()) {
    const Table* t = e.tablePtr();
    if (!t) continue;
    std::string node = t->str("prm1"), param = t->str("prm2");
    const Value* v = t->find("val");
    // Entries without a number or with an unknown parameter are skipped; of duplicates, the last
    // one wins.
    if (!v || !v->isNumber() || !isMultiParam(node, param)) continue;
    obj->setEffectParam(node + "." + param, v->asNumber());
  }
}

void applyFilterSet(const SpriteParts& parts, const TableRef& filters) {
  if (!filters) return;
  for (const auto& [id, obj] : parts) {
    TableRef list = filters->tbl(id);
    // Parts without a list keep their current effect.
    if (list) applyMultiList(obj, list);
  }
}

void removeFilterSet(const SpriteParts& parts) {
  for (const auto& [id, obj] : parts)
    if (obj) obj->removeFillEffect();
}

}  // namespace vm
