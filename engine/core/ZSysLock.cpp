/*
 * Each call maps to one lock or unlock of the recursive mutex.
 */
#include "ZSysLock.h"

ZSysLock::ZSysLock() = default;

ZSysLock::~ZSysLock() = default;

void ZSysLock::acquire() {
    m_mutex.lock();
}

void ZSysLock::release() {
    m_mutex.unlock();
}
