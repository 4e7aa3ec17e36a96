package com.morvelund.quarn.ferix.Ro3;

// The Java peer of an engine object. mInstanceHandle is the engine's handle of
// the object (0: none); the natives run engine script methods by method id.
public class Object {
	public static java.lang.Object syncObject = new java.lang.Object();

	protected int mInstanceHandle;

	private static int mMethodId_void_logInfo_String;
	private static int mMethodId_Ro3_Attribute_getAttributeById_int;

	protected native void callVoid(int methodId, java.lang.Object[] args);
	protected static native void callStaticVoid(int methodId, java.lang.Object[] args);
	protected native int callInt(int methodId, java.lang.Object[] args);
	protected static native int callStaticInt(int methodId, java.lang.Object[] args);
	protected native boolean callBoolean(int methodId, java.lang.Object[] args);
	protected static native boolean callStaticBoolean(int methodId, java.lang.Object[] args);
	protected native float callFloat(int methodId, java.lang.Object[] args);
	protected static native float callStaticFloat(int methodId, java.lang.Object[] args);
	protected native double callDouble(int methodId, java.lang.Object[] args);
	protected static native double callStaticDouble(int methodId, java.lang.Object[] args);
	protected native java.lang.Object callObject(int methodId, java.lang.Object[] args);
	protected static native java.lang.Object callStaticObject(int methodId, java.lang.Object[] args);
	private native void notifyFinalize();

	// Writes the text to the engine's log as it is.
	public static void logInfo(String s) {
		callStaticVoid(mMethodId_void_logInfo_String, new java.lang.Object[] { s });
	}

	// The peers of this object's class attributes by id. The engine makes a
	// new attribute object for every request and its peer lives as long as
	// the VM, so each id is asked for once: a script that reads an attribute
	// every frame must not pile them up.
	private final java.util.concurrent.ConcurrentHashMap<Integer, java.lang.Object> mAttributes =
		new java.util.concurrent.ConcurrentHashMap<Integer, java.lang.Object>();

	// The peer of the class attribute with this id (the generated accessors
	// cast it to its attribute class); null when the object has none.
	public java.lang.Object getAttribute(int id) {
		java.lang.Object attribute = mAttributes.get(id);
		if (attribute != null)
			return attribute;
		// Not under a Java lock: the engine call waits for the engine's own.
		attribute = callObject(mMethodId_Ro3_Attribute_getAttributeById_int, new java.lang.Object[] { id });
		if (attribute == null)
			return null;
		java.lang.Object earlier = mAttributes.putIfAbsent(id, attribute);
		return earlier != null ? earlier : attribute;
	}

	public int getInstanceHandle() {
		return mInstanceHandle;
	}

	@SuppressWarnings("removal")
	protected void finalize() {
		if (mInstanceHandle != 0)
			notifyFinalize();
	}
}
