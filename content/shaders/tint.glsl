// Shared by the demo programs: a colour scaled by a tint, alpha kept from both.
vec4 Tinted(vec4 colour, vec4 tint)
{
    return vec4(colour.rgb * tint.rgb, colour.a * tint.a);
}
