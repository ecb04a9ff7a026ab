// ValueNode: the unit in which values travel between the application's script engine, the
// page's script engine and threads. Nodes form singly linked lists; a list owns its nodes and the
// texts of its number and string nodes.
//
//   KIND                    PAYLOAD
//   kValueUndefined   0     none
//   kValueNull        1     none
//   kValueBoolean     2     0 or 1
//   kValueNumber      3     the number as text, as the producing engine writes it; owned
//   kValueString      4     the text (UTF-8); owned
//   kValueRemoved     5     a removed page function's CallbackRecord; not owned
//   kValueObject      6     none: objects, arrays and functions do not cross
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

struct CallbackRecord;

enum ValueKind : int32_t {
  kValueUndefined = 0,
  kValueNull = 1,
  kValueBoolean = 2,
  kValueNumber = 3,
  kValueString = 4,
  kValueRemoved = 5,
  kValueObject = 6,
};

struct ValueNode {
  int32_t kind;
  union {
    int32_t boolean;
    char* text;
    CallbackRecord* record;
  } payload;
  ValueNode* next;
};

// Frees every node of the list and, for kinds 3 and 4 only, the text it owns. Accepts null.
void freeValueList(ValueNode* list);

struct ValueListRelease {
  void operator()(ValueNode* list) const { freeValueList(list); }
};
using ValueList = std::unique_ptr<ValueNode, ValueListRelease>;

// A new node of `kind` with no payload; for kinds 3 and 4 the payload is a copy of `text`.
// Throws std::bad_alloc when memory runs out.
ValueNode* newValueNode(int32_t kind, std::string_view text = {});
ValueNode* newBooleanNode(bool value);

// Appends nodes to a list in order.
class ValueListBuilder {
 public:
  void append(ValueNode* node) {
    if (!head_) {
      head_.reset(node);
    } else {
      tail_->next = node;
    }
    tail_ = node;
  }
  ValueList finish() {
    tail_ = nullptr;
    return std::move(head_);
  }

 private:
  ValueList head_;
  ValueNode* tail_ = nullptr;
};
