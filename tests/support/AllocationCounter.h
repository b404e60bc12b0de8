#pragma once

// Counts heap allocations made on the calling thread while a scope is armed.
// The global operator new of every test executable is replaced (see the .cpp),
// so anything that allocates inside an armed scope is seen, JUCE included.
namespace pelmora::testing
{

class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter();
    ~ScopedAllocationCounter();

    long count() const;

private:
    long start;
};

} // namespace pelmora::testing
