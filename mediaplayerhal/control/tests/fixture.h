/*
 * Resets properties, the fake player layer and the media system around each test, so state set by
 * one test does not reach the next.
 */
#pragma once

#include <gtest/gtest.h>

#include <yqplatform/properties.h>
#include <yqtest/logcapture.h>

#include "LqMediaSystem.h"
#include "lqfake/lqfake.h"

class ControlTest : public ::testing::Test {
protected:
    void SetUp() override {
        yqplatform::ResetProperties();
        lqfake::Reset();
        android::LqMediaSystem::ResetForTest();
    }
    void TearDown() override {
        lqfake::Reset();
        android::LqMediaSystem::ResetForTest();
        yqplatform::ResetProperties();
    }
    /* Built with the fixture, so it already exists when SetUp runs. */
    yqtest::LogCapture log;
};
