// The user agent's metadata a client gave with its user agent, answered in the page's world as
// navigator.userAgentData, and the platform it named as navigator.platform: the engine answers
// neither from an override. `data` null takes the metadata away (the engine has none), an empty
// `platform` gives the engine's own.
(function (data, platform) {
  try {
    const proto = Navigator.prototype;
    const key = Symbol.for("quorvane.platform");
    if (!Object.prototype.hasOwnProperty.call(proto, key)) {
      let current = "";
      const own = Object.getOwnPropertyDescriptor(proto, "platform").get;
      Object.defineProperty(proto, "platform", {
        get() {
          const value = own.call(this);
          return current || value;
        },
        configurable: true,
        enumerable: true,
      });
      Object.defineProperty(proto, key, { value: (next) => (current = next) });
    }
    proto[key](platform);
    delete proto.userAgentData;
    // As in browsers that have it, only secure documents see it.
    if (!data || !globalThis.isSecureContext) return;
    const brandList = (list) => list.map((b) => Object.freeze({ brand: b.brand, version: b.version }));
    const low = () => ({ brands: brandList(data.brands), mobile: data.mobile, platform: data.platform });
    const high = {
      architecture: () => data.architecture,
      bitness: () => data.bitness,
      formFactors: () => data.formFactors.slice(),
      fullVersionList: () => brandList(data.fullVersionList),
      model: () => data.model,
      platformVersion: () => data.platformVersion,
      uaFullVersion: () => data.uaFullVersion,
      wow64: () => data.wow64,
    };
    class NavigatorUAData {
      get brands() { return Object.freeze(brandList(data.brands)); }
      get mobile() { return data.mobile; }
      get platform() { return data.platform; }
      getHighEntropyValues(hints) {
        let asked;
        try {
          asked = new Set(Array.from(hints, String));
        } catch (e) {
          return Promise.reject(new TypeError("getHighEntropyValues: the hints are not a list of strings"));
        }
        const values = low();
        for (const name of Object.keys(high)) if (asked.has(name)) values[name] = high[name]();
        // The members in the order of their names, as the engine lists a dictionary's.
        const sorted = {};
        for (const name of Object.keys(values).sort()) sorted[name] = values[name];
        return Promise.resolve(sorted);
      }
      toJSON() { return low(); }
      get [Symbol.toStringTag]() { return "NavigatorUAData"; }
    }
    const agentData = new NavigatorUAData();
    Object.defineProperty(proto, "userAgentData", { get: () => agentData, configurable: true, enumerable: true });
  } catch (e) {}
})
