package com.morvelund.quarn.ferix.Ro3;

// An engine Vector3f passed by value between Java and the engine.
public class Vector3f {
	public float x;
	public float y;
	public float z;

	public Vector3f() {
	}

	public Vector3f(float x, float y, float z) {
		this.x = x;
		this.y = y;
		this.z = z;
	}
}
