// Blinn-Phong, per pixel, in scene space.
varying highp vec3 scenePosition;
varying mediump vec3 sceneNormal;

uniform highp vec3 eyePosition;
uniform mediump vec3 lightDirection; // the way the light travels
uniform mediump vec3 lightColor;
uniform mediump vec3 materialAmbient;
uniform mediump vec3 materialDiffuse;
uniform mediump vec3 materialSpecular;
uniform mediump vec3 materialEmissive;
uniform mediump float materialShininess;

void main()
{
    mediump vec3 normal = normalize(sceneNormal);
    mediump vec3 toLight = -lightDirection;
    mediump vec3 toEye = normalize(eyePosition - scenePosition);
    mediump vec3 halfway = normalize(toLight + toEye);

    mediump float diffuse = max(dot(normal, toLight), 0.0);
    mediump float specular = 0.0;
    if (diffuse > 0.0)
        specular = pow(max(dot(normal, halfway), 0.0), materialShininess);

    mediump vec3 colour = materialEmissive + materialAmbient
        + materialDiffuse * lightColor * diffuse
        + materialSpecular * lightColor * specular;
    gl_FragColor = vec4(clamp(colour, 0.0, 1.0), 1.0);
}
