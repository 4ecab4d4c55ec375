attribute highp vec3 vertexPosition;
attribute mediump vec3 vertexNormal;

uniform highp mat4 modelMatrix;
uniform highp mat4 viewProjectionMatrix;
uniform mediump mat3 normalMatrix;

varying highp vec3 scenePosition;
varying mediump vec3 sceneNormal;

void main()
{
    highp vec4 position = modelMatrix * vec4(vertexPosition, 1.0);
    scenePosition = position.xyz;
    sceneNormal = normalMatrix * vertexNormal;
    gl_Position = viewProjectionMatrix * position;
}
