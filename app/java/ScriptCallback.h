#pragma once
// Something the script bridge hangs on engine records and methods and calls
// later with one argument: a link to a Java-implemented method, the factory of
// a type's Java peers, the stub generator.
namespace Ro3 {

class ScriptCallback {
public:
    virtual ~ScriptCallback() = default;
    virtual void* Call(void* argument) = 0;
};

} // namespace Ro3
