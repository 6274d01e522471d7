// The Trelvane provider: its connection settings, its resource types and the
// configure callback that turns the provider block into the Config every
// resource callback receives as its meta value.
#ifndef TRELVANE_TRELVANE_PROVIDER_H_
#define TRELVANE_TRELVANE_PROVIDER_H_

#include <string>
#include <utility>

#include "tfplugin/resource.h"

namespace trelvane {

// The provider's meta value: built once by providerConfigure and read-only
// afterwards; callbacks copy it. Holds no client, token or connection.
struct Config {
  std::string clusterVip;
  std::string clusterUsername;
  std::string clusterPassword;
  std::string clusterDomain;
};

// The provider definition: schema of the provider block, the resource table
// (each resource built once, here), providerConfigure and the checks of the
// block's settings (ValidateProviderSettings, settings.h). Also points the
// client's cancel check at the host's Stop (tfplugin::GetClock().Stopped()).
tfplugin::ProviderDef Provider();

// Reads cluster_vip, cluster_username, cluster_password and cluster_domain
// as strings (absent values read as "") and returns them as a Config. Never
// fails and checks nothing itself: the framework has run
// ValidateProviderSettings on the block before, and a value the host did not
// know then (one that reads as "" here) shows at the first resource
// callback that talks to the cluster.
std::pair<tfplugin::Meta, tfplugin::CallbackResult> providerConfigure(tfplugin::ResourceData& d);

}  // namespace trelvane

#endif  // TRELVANE_TRELVANE_PROVIDER_H_
