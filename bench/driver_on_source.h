// The driver object of the benchmarks that go through COM: created in this process and initialized
// on the simulated source's socket. Needs the VISA-COM layer registered in the prefix.
#pragma once
#include "base/resource.h"
#include "base/textconv.h"
#include "module/driver_factory.h"
#include "simsource/sim_source.h"
#include "ZelkorACPwr/IZelkorACPwr.h"
#include <cstdio>
#include <string>

// Null, with the reason printed, when the driver cannot be created or initialized.
inline zk::ComPtr<IZelkorACPwr> StartDriverOnResource(const std::string& resourceName, const char* options)
{
    zk::ComPtr<IZelkorACPwr> driver;
    if (FAILED(zk::CreateDriverObject(nullptr, IID_IZelkorACPwr, driver.put_void()))) {
        std::fprintf(stderr, "cannot create the driver object\n");
        return nullptr;
    }
    zk::UniqueBstr resource(zk::BstrFromA(resourceName));
    zk::UniqueBstr optionText(zk::BstrFromA(options));
    if (FAILED(driver->Initialize(resource.get(), VARIANT_FALSE, VARIANT_FALSE, optionText.get()))) {
        std::fprintf(stderr, "cannot initialize on %s (is VisaComLite.dll registered?)\n", resourceName.c_str());
        return nullptr;
    }
    return driver;
}

inline zk::ComPtr<IZelkorACPwr> StartDriverOn(zk::sim::SimSource& source, const char* options)
{
    return StartDriverOnResource(source.Resource(), options);
}
