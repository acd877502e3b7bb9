#!/bin/sh
# Runs a call test in a network namespace of its own, so that its sessions reach no outside
# server (the default STUN host is 127.0.0.1 there), and its packets may be dropped without
# touching the machine's network or the tests running beside it.
#
#   in_netns.sh command [args...]
#
# The namespace has loopback up and one stand-in interface (a veth pair, which needs no kernel
# module) holding the private address 10.213.7.1, with no route anywhere else. The ICE stack
# gathers no candidates on loopback, and a relay server needs an address that is not loopback
# too; packets between two local addresses still travel over loopback, except between the
# link-local addresses of the pair's two ends, which cross the pair.
# Inside, ZZ_PRIVATE_NETNS=1 tells the test it may change the namespace's packet filter.
# Where no namespace can be made (no unshare, no user namespaces) the test runs as it is, in
# the machine's network, and says so on stderr: such a test must not change the filter.

if [ "$ZZ_IN_NETNS_STAGE" = "inside" ]; then
  unset ZZ_IN_NETNS_STAGE
  { ip link set lo up && ip link add zz-host0 type veth peer name zz-host1 &&
    ip addr add 10.213.7.1/24 dev zz-host0 && ip link set zz-host1 up && ip link set zz-host0 up; } || exit 97
  ZZ_PRIVATE_NETNS=1
  export ZZ_PRIVATE_NETNS
  exec "$@"
fi

# As root a plain network namespace; otherwise one inside a user namespace where we are root.
if [ "$(id -u)" = 0 ]; then
  flags=-n
else
  flags=-rn
fi
# A trial first: once inside, a failure could not fall back to the machine's network.
if command -v unshare >/dev/null 2>&1 && command -v ip >/dev/null 2>&1 &&
  unshare $flags sh -c 'ip link set lo up && ip link add zz-probe0 type veth peer name zz-probe1' >/dev/null 2>&1; then
  ZZ_IN_NETNS_STAGE=inside exec unshare $flags "$0" "$@"
fi
echo "in_netns: no private network namespace here (unshare $flags failed); running in the machine's network" >&2
exec "$@"
